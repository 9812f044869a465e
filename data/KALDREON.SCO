Kaldreon Prime                   ALL
1400
Vask of the Ninth Hive             8
1150
Orrun Starbreaker                  7
950
Ysel the Silent                    7
800
Commander Thael                    6
650
Drask                              5
500
Nira Coldwing                      4
380
Hollow Quorr                       3
260
Ket                                2
150
Little Ubo                         1
60

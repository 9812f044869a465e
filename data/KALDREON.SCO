Kaldreon Prime                   ALL
1200
Vask of the Ninth Hive             8
1050
Orrun Starbreaker                  8
950
Ysel the Silent                    7
850
Commander Thael                    7
760
Drask                              6
640
Nira Coldwing                      5
500
Hollow Quorr                       4
350
Ket                                3
200
Little Ubo                         2
90

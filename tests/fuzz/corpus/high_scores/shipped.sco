Kaldreon Prime                   ALL
1200
Vask of the Ninth Hive             8
1000
Orrun Starbreaker                  8
850
Ysel the Silent                    7
700
Commander Thael                    7
560
Drask                              6
430
Nira Coldwing                      5
320
Hollow Quorr                       4
220
Ket                                3
130
Little Ubo                         2
60

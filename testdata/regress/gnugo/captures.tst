# Small positions on 9x9: liberties, a capture and legality, with GNU Go
# 3.8's own answers (gnugo --mode gtp --level 1 --seed 1) as expectations.
boardsize 9
clear_board
komi 5.5
play b C3
play w D3
play b D4
play w C4
play b E3
1 countlib D3
#? [1]
2 is_legal w D2
#? [1]
play w B3
play b D2
3 list_stones white
#? [C4 B3]
4 captures black
#? [1]
5 countlib C4
#? [2]
# GNU Go takes the point back as legal; this test expects it not to.
6 is_legal b D3
#? [0]*
# GNU Go answers B4: a test that fails on purpose.
7 reg_genmove white
#? [!B4]

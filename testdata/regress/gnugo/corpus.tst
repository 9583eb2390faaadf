# Positions of two records of the corpus, loaded relative to this file, with
# GNU Go 3.8's own answers (gnugo --mode gtp --level 1 --seed 1).
loadsgf games/final2018.sgf 30
10 reg_genmove black
#? [S3|R3]
11 list_stones black
#? [M17 C16 D16 .*]
# Q16 is empty here: GNU Go answers with an error.
12 countlib Q16
#? [1]
loadsgf games/final2018.sgf 60
# Marked as an expected failure, but GNU Go finds the move.
13 reg_genmove black
#? [F1]*
14 countlib D16
#? [5]
loadsgf games/second.sgf 20
15 reg_genmove white
#? [A1]*
16 color Q16
#? [empty]

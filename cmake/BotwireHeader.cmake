# cmake -DIN=SOURCE_HEADER -DOUT=INSTALLED_HEADER -P BotwireHeader.cmake
#
# Writes a public header as it is installed: the repository's includes of
# each other ("stonerec/node.h", "textutil/utf8.h", "botwire/gtpcommand.h")
# become the installed form under the botwire/ prefix
# (<botwire/stonerec/node.h>, <botwire/textutil/utf8.h>,
# <botwire/gtpcommand.h>). Nothing else changes.
file(READ "${IN}" text)
string(REGEX REPLACE "#include \"(base|stonerec|textutil)/([^\"]+)\"" "#include <botwire/\\1/\\2>" text "${text}")
string(REGEX REPLACE "#include \"botwire/([^\"]+)\"" "#include <botwire/\\1>" text "${text}")
file(WRITE "${OUT}" "${text}")

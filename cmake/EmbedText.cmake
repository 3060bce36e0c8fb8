# cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DNAME=identifier -P EmbedText.cmake
# Writes a source that defines `extern const std::string_view velmora::NAME` holding the
# text of INPUT, so data kept as a file in the tree needs no lookup at run time.
file(READ ${INPUT} text)
string(FIND "${text}" ")velmora_text\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string's closing delimiter")
endif()
file(WRITE ${OUTPUT} "// Generated from ${INPUT}.\n#include <string_view>\n\nnamespace velmora {\nextern const std::string_view ${NAME};\nconst std::string_view ${NAME} = R\"velmora_text(${text})velmora_text\";\n}  // namespace velmora\n")

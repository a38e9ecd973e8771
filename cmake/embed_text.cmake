# Writes INPUT into OUTPUT as `extern const char SYMBOL[]` (NUL-terminated),
# in namespace cxa::embedded.
file(READ "${INPUT}" CONTENT HEX)
string(LENGTH "${CONTENT}" HEX_LENGTH)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," BYTES "${CONTENT}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" BYTES "${BYTES}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\nnamespace cxa::embedded {\nextern const char ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}Size;\nconst char ${SYMBOL}[] = {\n${BYTES}0x00};\nconst std::size_t ${SYMBOL}Size = sizeof(${SYMBOL}) - 1;\n}  // namespace cxa::embedded\n")

# cmake -DBROTLI=<program> -DINPUT=<file> -DOUTPUT=<.cpp> -DSYMBOL=<name> -DINCLUDE=<header> -P
#
# Compresses INPUT with the brotli tool and writes a C++ source that defines
# `const std::span<const std::uint8_t> SYMBOL` over the compressed bytes.
execute_process(
  COMMAND ${BROTLI} -q 11 -w 22 -c ${INPUT}
  OUTPUT_FILE ${OUTPUT}.br
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "brotli failed on ${INPUT}: ${status}")
endif()
file(READ ${OUTPUT}.br hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "brotli wrote nothing for ${INPUT}")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "([^,]+,[^,]+,[^,]+,[^,]+,[^,]+,[^,]+,[^,]+,[^,]+,[^,]+,[^,]+,[^,]+,[^,]+,)"
       "\\1\n  " bytes "${bytes}")
string(REGEX MATCH "^(.*)::([^:]+)$" _ "${SYMBOL}")
set(namespace ${CMAKE_MATCH_1})
set(name ${CMAKE_MATCH_2})
file(WRITE ${OUTPUT}.tmp
"// Generated at build time from ${INPUT}; do not edit.
#include \"${INCLUDE}\"

namespace ${namespace} {
namespace {
constexpr std::uint8_t kBytes[] = {
  ${bytes}
};
}  // namespace

const std::span<const std::uint8_t> ${name}{kBytes};

}  // namespace ${namespace}
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

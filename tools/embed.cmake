# quillet_embed_text(<out_var> INPUT <file> SYMBOL <qualified::name> [INCLUDE <header>])
#
# Generates, at build time, a C++ source that defines `const std::string_view <name>` over the
# bytes of <file>, and appends its path to <out_var>. The bytes are written as a numeric array,
# so any text (quotes, backslashes, raw-string delimiters) embeds unchanged.
set(QUILLET_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake)

function(quillet_embed_text out_var)
  cmake_parse_arguments(ARG "" "INPUT;SYMBOL;INCLUDE" "" ${ARGN})
  if(NOT ARG_INPUT OR NOT ARG_SYMBOL)
    message(FATAL_ERROR "quillet_embed_text needs INPUT and SYMBOL")
  endif()
  get_filename_component(input ${ARG_INPUT} ABSOLUTE)
  get_filename_component(stem ${input} NAME)
  string(MAKE_C_IDENTIFIER "${stem}" stem)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${stem}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${ARG_SYMBOL}
            -DINCLUDE=${ARG_INCLUDE} -P ${QUILLET_EMBED_SCRIPT}
    DEPENDS ${input} ${QUILLET_EMBED_SCRIPT}
    COMMENT "Embedding ${stem}"
    VERBATIM)
  list(APPEND ${out_var} ${output})
  set(${out_var} ${${out_var}} PARENT_SCOPE)
endfunction()

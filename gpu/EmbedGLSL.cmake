# Embeds GLSL stages in the library at build time.
#
# Each stage is one .glsl file; its name is the stage's name (Blur_VBlur.glsl -> the array
# <DATA_PREFIX>Blur_VBlur and the record <RECORD_PREFIX>Blur_VBlur). A line
#   #include "Prelude.glsl"
# is replaced by that file, looked up beside the stage, then in INCLUDE_DIRS. A comment line
#   // stage: vertex|fragment|geometry
# names the kind, and optional lines "// vertex: Name" and "// fragment: Name" name the stages the
# stage is built with, so tests can build every program.
#
# Included from CMakeLists.txt it defines easel_embed_glsl(); run with -P it does the work.

if(NOT CMAKE_SCRIPT_MODE_FILE)

set(EASEL_EMBED_GLSL_SCRIPT ${CMAKE_CURRENT_LIST_FILE} CACHE INTERNAL "the GLSL embedding script")

# easel_embed_glsl(HEADER gpu/CommonShaderStages.h STAGES ... INCLUDE_DIRS ... [NAMESPACE ns]
#                  RECORD_PREFIX ss DATA_PREFIX pData FILL_FUNCTION name LIST_MACRO name [TARGET t])
# Writes <build>/generated/<HEADER> and its .cpp, and adds the .cpp to TARGET (easel_core unless
# told otherwise).
function(easel_embed_glsl)
  cmake_parse_arguments(E "" "HEADER;NAMESPACE;RECORD_PREFIX;DATA_PREFIX;FILL_FUNCTION;LIST_MACRO;TARGET"
                        "STAGES;INCLUDE_DIRS" ${ARGN})
  if(NOT E_TARGET)
    set(E_TARGET easel_core)
  endif()
  set(out_dir ${CMAKE_BINARY_DIR}/generated)
  set(header ${out_dir}/${E_HEADER})
  string(REGEX REPLACE "\\.h$" ".cpp" source ${header})
  set(includes)
  foreach(dir IN LISTS E_INCLUDE_DIRS)
    file(GLOB more ${dir}/*.glsl)
    list(APPEND includes ${more})
  endforeach()
  string(REPLACE ";" "|" stages_arg "${E_STAGES}")
  string(REPLACE ";" "|" dirs_arg "${E_INCLUDE_DIRS}")
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND ${CMAKE_COMMAND}
      "-DSTAGES=${stages_arg}" "-DINCLUDE_DIRS=${dirs_arg}" "-DHEADER=${header}" "-DSOURCE=${source}"
      "-DHEADER_NAME=${E_HEADER}" "-DNAMESPACE=${E_NAMESPACE}" "-DRECORD_PREFIX=${E_RECORD_PREFIX}"
      "-DDATA_PREFIX=${E_DATA_PREFIX}" "-DFILL_FUNCTION=${E_FILL_FUNCTION}" "-DLIST_MACRO=${E_LIST_MACRO}"
      -P ${EASEL_EMBED_GLSL_SCRIPT}
    DEPENDS ${E_STAGES} ${includes} ${EASEL_EMBED_GLSL_SCRIPT}
    COMMENT "Embedding GLSL stages into ${E_HEADER}"
    VERBATIM)
  # The target may live in another folder, which cannot see this folder's custom command; a target
  # of this folder runs it first.
  string(MAKE_C_IDENTIFIER "glsl_${E_HEADER}" generate)
  add_custom_target(${generate} DEPENDS ${header} ${source})
  add_dependencies(${E_TARGET} ${generate})
  target_sources(${E_TARGET} PRIVATE ${source} ${header})
  target_include_directories(${E_TARGET} PUBLIC ${out_dir})
endfunction()

else()

string(REPLACE "|" ";" STAGES "${STAGES}")
string(REPLACE "|" ";" INCLUDE_DIRS "${INCLUDE_DIRS}")

# The text of `file` with its #include lines replaced, recursively.
function(expand_glsl file out depth)
  if(depth GREATER 8)
    message(FATAL_ERROR "${file}: includes nest too deeply")
  endif()
  file(READ ${file} text)
  get_filename_component(here ${file} DIRECTORY)
  string(REGEX MATCHALL "#include[ \t]*\"[^\"]+\"" lines "${text}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#include[ \t]*\"([^\"]+)\"" "\\1" name "${line}")
    set(found "")
    foreach(dir IN ITEMS ${here} ${INCLUDE_DIRS})
      if(NOT found AND EXISTS ${dir}/${name})
        set(found ${dir}/${name})
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "${file}: cannot find included ${name}")
    endif()
    math(EXPR next "${depth} + 1")
    expand_glsl(${found} inner ${next})
    string(REPLACE "${line}" "${inner}" text "${text}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(NAMESPACE)
  set(open "namespace ${NAMESPACE} {\n")
  set(close "}  // namespace ${NAMESPACE}\n")
  set(qualify "${NAMESPACE}::")
else()
  set(open "")
  set(close "")
  set(qualify "")
endif()

set(declarations "")
set(definitions "")
set(fills "")
set(rows "")
foreach(stage IN LISTS STAGES)
  get_filename_component(name ${stage} NAME_WE)
  expand_glsl(${stage} text 0)
  if(text MATCHES "\\)glsl\"")
    message(FATAL_ERROR "${stage}: the text may not contain )glsl\"")
  endif()
  # Directives come from the stage's own lines, never from what it includes.
  file(READ ${stage} raw)
  set(kind "")
  set(vertex "")
  set(fragment "")
  if(raw MATCHES "//[ \t]*stage:[ \t]*([a-z]+)")
    set(kind ${CMAKE_MATCH_1})
  else()
    message(FATAL_ERROR "${stage}: no \"// stage: vertex|fragment|geometry\" line")
  endif()
  if(raw MATCHES "//[ \t]*vertex:[ \t]*([A-Za-z0-9_]+)")
    set(vertex ${CMAKE_MATCH_1})
  endif()
  if(raw MATCHES "//[ \t]*fragment:[ \t]*([A-Za-z0-9_]+)")
    set(fragment ${CMAKE_MATCH_1})
  endif()
  set(data ${DATA_PREFIX}${name})
  set(record ${RECORD_PREFIX}${name})
  string(APPEND declarations "extern const char ${data}[];\nextern GPUHelper::ShaderStruct ${record};\n")
  string(APPEND definitions "const char ${data}[] = R\"glsl(${text})glsl\";\nGPUHelper::ShaderStruct ${record} = {nullptr, 0, 0, 0};\n")
  string(APPEND fills "    ${qualify}${record} = {${qualify}${data}, sizeof ${qualify}${data} - 1, 0, 0};\n")
  string(APPEND rows " \\\n    X(${name}, ${kind}, ${vertex}, ${fragment})")
endforeach()

set(banner "// Generated from the .glsl stages at build time; edit the stages, not this file.\n")
file(WRITE ${HEADER}.tmp
  "${banner}#pragma once\n\n#include \"gpu/GPUHelper.h\"\n\n${open}${declarations}${close}\n"
  "// Writes every record's fields from the embedded text: plain GLSL, size = its length.\n"
  "void ${FILL_FUNCTION}();\n\n"
  "// X(stage, kind, vertex stage built with, fragment stage built with) for every stage.\n"
  "#define ${LIST_MACRO}(X)${rows}\n")
file(WRITE ${SOURCE}.tmp
  "${banner}#include \"${HEADER_NAME}\"\n\n${open}${definitions}${close}\nvoid ${FILL_FUNCTION}() {\n${fills}}\n")
# Rewritten only when changed, so unchanged stages rebuild nothing.
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${HEADER}.tmp ${HEADER})
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SOURCE}.tmp ${SOURCE})
file(REMOVE ${HEADER}.tmp ${SOURCE}.tmp)

endif()

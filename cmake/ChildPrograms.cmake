# Many small programs from one source, each doing one thing named at build
# time (the tests' fixtures, the benchmarks' children). The source is
# compiled once; each program adds a one-line source that defines its name:
#   extern const char kChildName[] = "gen";
# and the shared code reads kChildName. Compiling the source once per
# program made the fixtures a fifth of every build.
#
#   vesk_child_programs(PREFIX prefix SOURCE source DIR output-folder
#                       NAMES name... [COMPILE_OPTIONS option...]
#                       [DEFINITIONS definition...] [LINK_OPTIONS option...]
#                       [LIBS library...])
# makes the targets <prefix><name>, each built into DIR as <prefix><name>,
# and sets <prefix>TARGETS in the caller to their list. The programs stand
# for the user's: they are built without sanitizers in every build.
function(vesk_child_programs)
  cmake_parse_arguments(ARG "" "PREFIX;SOURCE;DIR"
                        "NAMES;COMPILE_OPTIONS;DEFINITIONS;LINK_OPTIONS;LIBS" ${ARGN})
  get_filename_component(stem ${ARG_SOURCE} NAME_WE)
  set(objects ${ARG_PREFIX}${stem}_objects)
  add_library(${objects} OBJECT ${ARG_SOURCE})
  target_compile_options(${objects} PRIVATE ${ARG_COMPILE_OPTIONS} -fno-sanitize=all)
  target_compile_definitions(${objects} PRIVATE ${ARG_DEFINITIONS})
  set(targets "")
  foreach(name IN LISTS ARG_NAMES)
    set(target ${ARG_PREFIX}${name})
    set(name_source ${CMAKE_CURRENT_BINARY_DIR}/child_names/${target}.cpp)
    file(CONFIGURE OUTPUT ${name_source}
         CONTENT "extern const char kChildName[] = \"${name}\";\n" @ONLY)
    add_executable(${target} ${name_source} $<TARGET_OBJECTS:${objects}>)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
    target_link_options(${target} PRIVATE ${ARG_LINK_OPTIONS} -fno-sanitize=all)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_DIR})
    list(APPEND targets ${target})
  endforeach()
  set(${ARG_PREFIX}TARGETS ${targets} PARENT_SCOPE)
endfunction()

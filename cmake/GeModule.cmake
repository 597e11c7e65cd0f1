# Each role folder under engine/ is one static library, built from every source in
# its folders. Modules are added from the bottom layer up; each links the module
# added just before it (and through it every module below), never one above.

set(GE_MODULES "" CACHE INTERNAL "")

# ge_add_module(NAME DIRS dir... [PUBLIC_LIBS lib...] [PRIVATE_LIBS lib...])
function(ge_add_module name)
  cmake_parse_arguments(M "" "" "DIRS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS M_DIRS)
    file(GLOB found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    # A role that has no code yet still exists as a target, so that link lines
    # written for it stay valid.
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/ge_${name}_empty.cpp)
    file(WRITE ${placeholder} "")
    set(sources ${placeholder})
  endif()
  set(target ge_${name})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/engine)
  target_link_libraries(${target} PUBLIC ${M_PUBLIC_LIBS} PRIVATE ${M_PRIVATE_LIBS})
  if(GE_MODULES)
    list(GET GE_MODULES -1 below)
    target_link_libraries(${target} PUBLIC ${below})
  endif()
  set(GE_MODULES ${GE_MODULES} ${target} CACHE INTERNAL "")
endfunction()

# ge_open_on_first_use(TARGET DEFINITION IMPORTED LIBRARY)
# For a system library that TARGET opens itself when a feature first needs it
# (platform/host/SharedLibrary.h) instead of linking it: TARGET compiles against the
# IMPORTED target's headers, and the compile definition DEFINITION holds the file
# name the dynamic linker knows LIBRARY (a path to the library) by, its SONAME.
function(ge_open_on_first_use target definition imported library)
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${imported},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${imported},INTERFACE_COMPILE_OPTIONS>)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump RESULT_VARIABLE failed ERROR_QUIET)
  string(REGEX MATCH "SONAME +([^ \r\n]+)" matched "${dump}")
  if(failed OR NOT matched)
    message(FATAL_ERROR "cannot read the SONAME of ${library}")
  endif()
  target_compile_definitions(${target} PRIVATE ${definition}="${CMAKE_MATCH_1}")
endfunction()

# lgr_add_program(<name> ERRORS <join|gated|tool> HEAP <tracked|plain>
#                 SOURCES <files>... LIBRARIES <libraries>...)
#
# One program of the toolchain. How a program stops and where its memory
# comes from are chosen here, where it is declared, and nowhere else: the
# libraries only call the error routines (fatal.h) and the global operator
# new and delete.
#
#   ERRORS join    lgrjoin's reports: everything in full, "Press a key!",
#                  one plain key read (fatal_join.cpp)
#          gated   lgrpack's and lgrcut's: the screen cleared, internal
#                  errors and memory messages in full only when
#                  "message.inf" exists, a fresh key (fatal_gated.cpp)
#          tool    our own tools': one line on standard error, no key wait
#                  (fatal_tool.cpp)
#   HEAP   tracked every operator new and delete through the table of 5000
#                  slots (tracked_new.cpp, tracked_alloc.h)
#          plain   the heap without exceptions: the nothrow forms give null,
#                  the others stop with "Not enough memory!" (heap_new.cpp)
function(lgr_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 program "" "ERRORS;HEAP" "SOURCES;LIBRARIES")
  if(NOT program_ERRORS MATCHES "^(join|gated|tool)$")
    message(FATAL_ERROR "lgr_add_program(${name}): ERRORS is join, gated or tool")
  endif()
  if(program_HEAP STREQUAL "tracked")
    set(heap lgr_tracked_new)
  elseif(program_HEAP STREQUAL "plain")
    set(heap lgr_heap_new)
  else()
    message(FATAL_ERROR "lgr_add_program(${name}): HEAP is tracked or plain")
  endif()
  add_executable(${name} ${program_SOURCES} $<TARGET_OBJECTS:${heap}>)
  target_link_libraries(${name} PRIVATE ${program_LIBRARIES} lgr_fatal_${program_ERRORS} lgr_exit)
endfunction()

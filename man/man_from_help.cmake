# Writes the man page of lgr from its own help texts, so that the two never
# disagree: the overview of `lgr --help`, then `lgr help COMMAND` for every
# command the overview lists (a line of two spaces and a lower-case word).
#
#   cmake -DLGR=path/to/lgr -DOUT=lgr.1 -P man_from_help.cmake
cmake_minimum_required(VERSION 3.25)

function(lgr_output out_var)
  execute_process(COMMAND ${LGR} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lgr ${ARGN} ended with ${status}")
  endif()
  string(REPLACE "\r" "" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Help text as troff lines shown as they are: backslashes escaped, and a
# line that starts like a request made plain.
function(as_troff out_var text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out_var} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

lgr_output(overview --help)
lgr_output(version --version)
string(STRIP "${version}" version)

string(REGEX MATCHALL "\n  [a-z]+" listed "${overview}")
set(commands)
foreach(line IN LISTS listed)
  string(STRIP "${line}" command)
  if(NOT command STREQUAL "help")
    list(APPEND commands ${command})
  endif()
endforeach()
list(REMOVE_DUPLICATES commands)
if(NOT commands)
  message(FATAL_ERROR "lgr --help lists no commands")
endif()

# The synopsis: the usage line of every command, then the forms of the
# overview's usage lines that are no command of their own.
set(synopsis "")
set(sections "")
foreach(command IN LISTS commands)
  lgr_output(help help ${command})
  string(REGEX MATCH "^usage: ([^\n]*)" usage "${help}")
  string(APPEND synopsis "${CMAKE_MATCH_1}\n")
  as_troff(text "${help}")
  string(APPEND sections ".SS ${command}\n${text}")
endforeach()
string(REGEX MATCHALL "\n       lgr [^\n]*" forms "${overview}")
foreach(form IN LISTS forms)
  string(STRIP "${form}" form)
  string(REGEX REPLACE "  +.*" "" form "${form}")
  string(APPEND synopsis "${form}\n")
endforeach()
string(APPEND synopsis "lgr help [COMMAND]\n")
as_troff(synopsis "${synopsis}")

as_troff(page "${overview}")
set(page ".TH LGR 1 \"\" \"${version}\" \"User Commands\"
.SH NAME
lgr \\- build, check and look into LGR picture packages
.SH SYNOPSIS
${synopsis}.SH DESCRIPTION
${page}.SH COMMANDS
${sections}")
string(APPEND page ".SH SEE ALSO
.BR pictures.lst (5),
.BR lgrjoin (1),
.BR lgrcut (1),
.BR lgrpack (1)
")
file(WRITE ${OUT} "${page}")

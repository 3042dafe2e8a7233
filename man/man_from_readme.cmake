# Writes the man page pictures.lst(5) from the README's section on the list,
# so that the two never disagree: the section from its heading "## `pictures.lst`"
# to the next heading of its level, turned into troff. The README's forms:
# paragraphs, blocks indented by four spaces (shown as they are), items that
# start with "- " and go on indented by two, tables of "|" rows (shown as
# rows of words), and `code` (in bold).
#
#   cmake -DREADME=README.md -DVERSION=1.0.0 -DOUT=pictures.lst.5 -P man_from_readme.cmake
cmake_minimum_required(VERSION 3.25)

file(READ ${README} readme)
set(heading "## `pictures.lst`\n")
string(FIND "${readme}" "${heading}" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${README} has no section \"## `pictures.lst`\"")
endif()
string(LENGTH "${heading}" heading_length)
math(EXPR start "${start} + ${heading_length}")
string(SUBSTRING "${readme}" ${start} -1 section)
string(FIND "${section}" "\n## " end)
if(NOT end EQUAL -1)
  string(SUBSTRING "${section}" 0 ${end} section)
endif()

# Troff text: backslashes escaped, `code` in bold, a line that starts like a
# request made plain.
function(as_troff out_var line)
  string(REPLACE "\\" "\\e" line "${line}")
  string(REGEX REPLACE "`([^`]*)`" "\\\\fB\\1\\\\fR" line "${line}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" line "${line}")
  set(${out_var} "${line}" PARENT_SCOPE)
endfunction()

# Lines as a list: the characters that CMake's lists treat specially are
# stood in for until each line is written.
string(REPLACE ";" "<semicolon>" section "${section}")
string(REPLACE "[" "<open>" section "${section}")
string(REPLACE "]" "<close>" section "${section}")
string(REPLACE "\n" ";" lines "${section}")

set(page "")
set(mode none)  # none, text, item, block, table
foreach(line IN LISTS lines)
  if(line MATCHES "^    " AND NOT mode STREQUAL "item")
    if(NOT mode STREQUAL "block")
      string(APPEND page ".PP\n.RS 4\n.nf\n")
      set(mode block)
    endif()
    string(SUBSTRING "${line}" 4 -1 line)
    as_troff(line "${line}")
    string(APPEND page "${line}\n")
    continue()
  endif()
  if(mode STREQUAL "block" AND NOT line STREQUAL "")
    string(APPEND page ".fi\n.RE\n")
    set(mode none)
  endif()
  if(line STREQUAL "")
    if(mode STREQUAL "table")
      string(APPEND page ".fi\n.RE\n")
      set(mode none)
    elseif(NOT mode STREQUAL "block")
      set(mode none)
    endif()
  elseif(line MATCHES "^\\|")
    if(NOT mode STREQUAL "table")
      string(APPEND page ".PP\n.RS 4\n.nf\n")
      set(mode table)
    endif()
    # The separator row and rows of empty cells (a header without names)
    # are left out; the others are their cells' words.
    string(REGEX REPLACE "[|` -]" "" content "${line}")
    if(NOT content STREQUAL "")
      string(REGEX REPLACE "^\\| *| *\\|$" "" line "${line}")
      string(REGEX REPLACE " *\\| *" "  " line "${line}")
      as_troff(line "${line}")
      string(APPEND page "${line}\n")
    endif()
  elseif(line MATCHES "^- ")
    string(SUBSTRING "${line}" 2 -1 line)
    as_troff(line "${line}")
    string(APPEND page ".IP \\(bu 2\n${line}\n")
    set(mode item)
  elseif(line MATCHES "^  " AND mode STREQUAL "item")
    string(STRIP "${line}" line)
    as_troff(line "${line}")
    string(APPEND page "${line}\n")
  else()
    if(mode STREQUAL "none" OR mode STREQUAL "item")
      string(APPEND page ".PP\n")
      set(mode text)
    endif()
    as_troff(line "${line}")
    string(APPEND page "${line}\n")
  endif()
endforeach()
if(mode STREQUAL "block" OR mode STREQUAL "table")
  string(APPEND page ".fi\n.RE\n")
endif()
string(REPLACE "<semicolon>" ";" page "${page}")
string(REPLACE "<open>" "[" page "${page}")
string(REPLACE "<close>" "]" page "${page}")

file(WRITE ${OUT} ".TH PICTURES.LST 5 \"\" \"lgrtools ${VERSION}\" \"File Formats\"
.SH NAME
pictures.lst \\- the list of the pictures of a graphics set
.SH DESCRIPTION
${page}.SH SEE ALSO
.BR lgr (1),
.BR lgrjoin (1),
.BR lgrcut (1),
.BR lgrpack (1)
")

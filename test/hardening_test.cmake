# Reads one hardening property off the built program, on any ELF target:
#
#   PROPERTY=pie        a position-independent executable: ELF type DYN with
#                       PIE in DT_FLAGS_1 (a static PIE too)
#   PROPERTY=relro      full RELRO: a GNU_RELRO segment, and every symbol
#                       bound at start (BIND_NOW in DT_FLAGS, or NOW in
#                       DT_FLAGS_1), so that the segment can be made
#                       read-only before the program runs
#   PROPERTY=stack      a GNU_STACK segment that is not executable
#   PROPERTY=protector  main, or a part the compiler split off it (main.cold),
#                       calls __stack_chk_fail: a static libc links that
#                       function in whatever the program's own code does
#
# With REQUIRED the property must be there, whatever the flags. Without, it
# must be there where the flags ask for it; one the flags do not ask for
# passes where it is found all the same (the toolchain's default), and is
# reported skipped where it is not.
#   cmake -DPROPERTY=... -DREADELF=... -DOBJDUMP=... -DBINARY=... -DREQUIRED=ON|OFF
#         -DCOMPILE_FLAGS=... -DLINK_FLAGS=... -DPIC=... -P hardening_test.cmake

cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)

# need(<tool> <name>): a check that cannot be made is skipped, except where
# the property is required: then it fails, since nothing was shown.
macro(need tool name)
  if(NOT ${tool})
    if(REQUIRED)
      message(FATAL_ERROR "${name} not found: nothing shows that ${BINARY} has the hardening "
                          "PALINDROME_REQUIRE_HARDENING requires")
    endif()
    message("skipped: ${name} not found")
    return()
  endif()
endmacro()

# asked_by(<asked> <why> <flags> <either> <asking> <none>): whether the
# last of the flags matching <either> (the last of two contrary ones wins)
# matches <asking>; <why> says what the flags have instead, <none> where
# none matches.
function(asked_by asked_var why_var flags either asking none)
  string(REGEX MATCHALL "${either}" all "${flags}")
  set(asked FALSE)
  set(why "${none}")
  if(all)
    list(GET all -1 last)
    string(REGEX REPLACE "[ ,]$" "" last "${last}")
    if(last MATCHES "${asking}")
      set(asked TRUE)
    else()
      set(why "${last}")
    endif()
  endif()
  set(${asked_var} ${asked} PARENT_SCOPE)
  set(${why_var} "${why}" PARENT_SCOPE)
endfunction()

# verdict(<what> <found> <asked> <why-not-asked> <evidence>)
function(verdict what found asked why evidence)
  if(found)
    if(REQUIRED OR asked)
      message("${BINARY} has ${what}: ${evidence}")
    else()
      message("${BINARY} has ${what}, by the toolchain's default: the flags do not ask for it (${why}): ${evidence}")
    endif()
  elseif(REQUIRED)
    message(FATAL_ERROR "${BINARY} lacks ${what}, which PALINDROME_REQUIRE_HARDENING requires: ${evidence}")
  elseif(asked)
    message(FATAL_ERROR "${BINARY} lacks ${what}, which its flags ask for: ${evidence}")
  else()
    message("skipped: the flags do not ask for ${what} (${why}), and ${BINARY} lacks it: ${evidence}")
  endif()
endfunction()

# The ELF program headers' line for a segment type, or "no <type>".
function(segment output type segments)
  set(line "no ${type}")
  if(segments MATCHES "\n *(${type} [^\n]*)")
    string(REGEX REPLACE " +" " " line "${CMAKE_MATCH_1}")
  endif()
  set(${output} "${line}" PARENT_SCOPE)
endfunction()

# The dynamic section's line for a tag, or "no <tag>".
function(dynamic_tag output tag dynamic)
  set(line "no ${tag}")
  if(dynamic MATCHES "\\((${tag})\\) +([^\n]*)")
    string(STRIP "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}" line)
  endif()
  set(${output} "${line}" PARENT_SCOPE)
endfunction()

need(READELF readelf)

if(PROPERTY STREQUAL "pie")
  set(asked FALSE)
  if(PIC OR LINK_FLAGS MATCHES "(^| )-(static-)?pie( |$)")
    set(asked TRUE)
  endif()
  run(header "${READELF}" --file-header "${BINARY}")
  run(dynamic "${READELF}" --dynamic "${BINARY}")
  set(type "no ELF type")
  if(header MATCHES "Type: +([^\n]*)")
    set(type "type ${CMAKE_MATCH_1}")
  endif()
  dynamic_tag(flags_1 FLAGS_1 "${dynamic}")
  set(found FALSE)
  if(type MATCHES "^type DYN" AND flags_1 MATCHES "[ :]PIE( |$)")
    set(found TRUE)
  endif()
  verdict("position independence" ${found} ${asked}
          "no -pie, -static-pie or POSITION_INDEPENDENT_CODE" "${type}; ${flags_1}")

elseif(PROPERTY STREQUAL "relro")
  asked_by(relro_asked relro_why "${LINK_FLAGS}" "-z[ ,]?(no)?relro([ ,]|$)" "-z[ ,]?relro" "no -z relro")
  asked_by(now_asked now_why "${LINK_FLAGS}" "-z[ ,]?(now|lazy)([ ,]|$)" "now" "no -z now")
  set(why "")
  if(NOT relro_asked)
    list(APPEND why "${relro_why}")
  endif()
  if(NOT now_asked)
    list(APPEND why "${now_why}")
  endif()
  list(JOIN why ", " why)
  run(segments "${READELF}" --wide --segments "${BINARY}")
  run(dynamic "${READELF}" --dynamic "${BINARY}")
  segment(relro_segment GNU_RELRO "${segments}")
  dynamic_tag(flags FLAGS "${dynamic}")
  dynamic_tag(flags_1 FLAGS_1 "${dynamic}")
  set(has_relro FALSE)
  set(has_now FALSE)
  if(NOT relro_segment MATCHES "^no ")
    set(has_relro TRUE)
  endif()
  if(flags MATCHES " BIND_NOW( |$)" OR flags_1 MATCHES "[ :]NOW( |$)")
    set(has_now TRUE)
  endif()
  set(evidence "${relro_segment}; ${flags}; ${flags_1}")
  # Half of it asked for is checked as well: -z relro alone, as Debian's
  # default flags give, still must not come out without the segment.
  if(NOT REQUIRED)
    if(relro_asked AND NOT has_relro)
      message(FATAL_ERROR "${BINARY} has no GNU_RELRO segment, which -z relro asks for: ${evidence}")
    endif()
    if(now_asked AND NOT has_now)
      message(FATAL_ERROR "${BINARY} does not bind every symbol at start, which -z now asks for: ${evidence}")
    endif()
  endif()
  set(found FALSE)
  set(asked FALSE)
  if(has_relro AND has_now)
    set(found TRUE)
  endif()
  if(relro_asked AND now_asked)
    set(asked TRUE)
  endif()
  verdict("full RELRO" ${found} ${asked} "${why}" "${evidence}")

elseif(PROPERTY STREQUAL "stack")
  asked_by(asked why "${LINK_FLAGS}" "-z[ ,]?(no)?execstack([ ,]|$)" "noexecstack" "no -z noexecstack")
  run(segments "${READELF}" --wide --segments "${BINARY}")
  segment(stack_segment GNU_STACK "${segments}")
  # The flags column: R, W and E, or a blank for each one not set.
  set(found FALSE)
  if(stack_segment MATCHES "^GNU_STACK" AND NOT stack_segment MATCHES " R?W?E 0x[0-9a-f]+$")
    set(found TRUE)
  endif()
  verdict("a non-executable stack" ${found} ${asked} "${why}" "${stack_segment}")

elseif(PROPERTY STREQUAL "protector")
  asked_by(asked why "${COMPILE_FLAGS}" "-f(no-)?stack-protector(-[a-z]+)?" "^-fstack-protector(-strong|-all)?$"
           "no -fstack-protector, -strong or -all")
  need(OBJDUMP objdump)
  # main and its split-off parts, from the symbol table, each disassembled
  # alone: a static program holds all of libc besides.
  run(symbols "${READELF}" --wide --syms "${BINARY}")
  string(REGEX MATCHALL "\n *[0-9]+: [0-9a-f]+ +(0x)?[0-9a-f]+ FUNC [^\n]* main[^ \n]*" functions "${symbols}")
  # An Arm symbol's lowest bit marks Thumb code, which starts an address
  # below.
  run(header "${READELF}" --wide --file-header "${BINARY}")
  set(code_start_mask -1)
  if(header MATCHES "\n *Machine: +ARM\n")
    set(code_start_mask -2)
  endif()
  # MIPS calls through a GOT slot that objdump does not name, but readelf
  # does: -31992(gp), say.
  set(mips_slot "")
  if(header MATCHES "\n *Machine: +MIPS")
    run(got "${READELF}" --wide --arch-specific "${BINARY}")
    if(got MATCHES "\n *[0-9a-f]+ +(-?[0-9]+)\\(gp\\) [^\n]* FUNC +UND +__stack_chk_fail\n")
      set(mips_slot "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(read "")
  set(calls "")
  set(instructions 0)
  foreach(function IN LISTS functions)
    string(REGEX MATCH ": ([0-9a-f]+) +((0x)?[0-9a-f]+) FUNC [^\n]* ([^ \n]+)$" function "${function}")
    set(start "${CMAKE_MATCH_1}")
    set(size "${CMAKE_MATCH_2}")
    set(name "${CMAKE_MATCH_4}")
    if(NOT name MATCHES "^main(\\.[^ ]+)?$" OR "${start} ${name}" IN_LIST read)
      continue()
    endif()
    list(APPEND read "${start} ${name}")
    math(EXPR stop "0x${start} + ${size}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR code_start "0x${start} & ${code_start_mask}" OUTPUT_FORMAT HEXADECIMAL)
    run(code "${OBJDUMP}" --disassemble --no-show-raw-insn --start-address=${code_start} --stop-address=${stop}
        "${BINARY}")
    string(REGEX MATCHALL "\n *[0-9a-f]+:[ \t]+[^\n]+" lines "${code}")
    list(LENGTH lines count)
    math(EXPR instructions "${instructions} + ${count}")
    # A call or branch (call, j*, bl, blx, b.ne, ..., and jal or tail
    # elsewhere), direct or through the PLT or a linker's call stub
    # (0000001b.plt_call.__stack_chk_fail on ppc64el), or through the GOT
    # whose slot objdump names in a comment, as with -fno-plt on x86-64; on
    # MIPS, the load of the function's GOT slot that the call jumps through.
    # On arm64, -fno-plt calls through a register that objdump does not
    # name: such a build fails.
    set(stub "([0-9a-f]+\\.plt_call\\.)?")
    set(call "^\n *([0-9a-f]+):[ \t]+((call|j|b|tail)[a-z.]*)[ \t][^\n]*<${stub}(__stack_chk_fail(_local)?)(@[^>]*)?>")
    foreach(line IN LISTS lines)
      if(line MATCHES "${call}")
        list(APPEND calls "${CMAKE_MATCH_2} ${CMAKE_MATCH_5} at 0x${CMAKE_MATCH_1} in ${name}")
      elseif(mips_slot AND line MATCHES "^\n *([0-9a-f]+):[ \t]+(ld|lw)[ \t][^\n]*,${mips_slot}\\(gp\\)")
        list(APPEND calls "load of __stack_chk_fail's GOT slot, ${mips_slot}(gp), at 0x${CMAKE_MATCH_1} in ${name}")
      endif()
    endforeach()
  endforeach()
  if(NOT read)
    message(FATAL_ERROR "${BINARY} has no symbol main, so its code cannot be read")
  endif()
  list(TRANSFORM read REPLACE "^[^ ]+ " "")
  list(JOIN read ", " read)
  if(instructions EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} read no instructions of ${read} in ${BINARY}")
  endif()
  set(found FALSE)
  set(evidence "no call to __stack_chk_fail in ${read} (${instructions} instructions)")
  if(calls)
    set(found TRUE)
    list(JOIN calls ", " evidence)
    string(APPEND evidence " (read ${read})")
  endif()
  verdict("a stack protector in main" ${found} ${asked} "${why}" "${evidence}")

else()
  message(FATAL_ERROR "PROPERTY must be pie, relro, stack or protector, not '${PROPERTY}'")
endif()

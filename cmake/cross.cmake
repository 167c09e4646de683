# Cross build with one of Debian's cross compilers (g++-<triplet>, such as
# g++-s390x-linux-gnu) and that architecture's libraries of a multiarch
# system, such as libgtest-dev:s390x. The architecture is named by its GNU
# triplet; a build given the cross compiler itself, as the usual builds'
# sub-builds are, reads the triplet off the compiler's name.
#   cmake -S . -B build --toolchain cmake/cross.cmake -DPALINDROME_CROSS_TRIPLET=s390x-linux-gnu
#
# The tests run under qemu-user with the loader and the libraries both of
# the cross compiler's C library, /usr/<triplet>: -L alone takes the loader
# from there, but the loader then finds the libraries through the host's
# /etc/ld.so.cache, such as i386's in /lib32 (libc6-i386), whose version
# may not be the loader's; i386 programs that start a thread then hang.
set(CMAKE_SYSTEM_NAME Linux)

if(NOT PALINDROME_CROSS_TRIPLET AND CMAKE_CXX_COMPILER MATCHES "([^/]+-linux-[^/]+)-g\\+\\+[^/]*$")
  set(PALINDROME_CROSS_TRIPLET ${CMAKE_MATCH_1})
endif()
if(NOT PALINDROME_CROSS_TRIPLET)
  message(FATAL_ERROR "cross.cmake: name the target's GNU triplet, -DPALINDROME_CROSS_TRIPLET=s390x-linux-gnu, say")
endif()
set(PALINDROME_CROSS_TRIPLET ${PALINDROME_CROSS_TRIPLET} CACHE STRING "The cross build's GNU triplet")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PALINDROME_CROSS_TRIPLET)
set(triplet ${PALINDROME_CROSS_TRIPLET})

string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${triplet})
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
# Debian's multiarch folder, which is not always the triplet: i386-linux-gnu
# for i686-linux-gnu.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-multiarch OUTPUT_VARIABLE CMAKE_LIBRARY_ARCHITECTURE
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT CMAKE_LIBRARY_ARCHITECTURE)
  message(FATAL_ERROR "cross.cmake: ${CMAKE_CXX_COMPILER} -print-multiarch failed (Debian: g++-${triplet})")
endif()

# The UndefinedBehaviorSanitizer runtime, which Debian ships for some
# architectures only. armel's uses libatomic's 64-bit atomics without being
# linked with it: where the runtime does so, every program links libatomic.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so OUTPUT_VARIABLE ubsan
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(note "")
if(IS_ABSOLUTE "${ubsan}")
  execute_process(COMMAND ${triplet}-readelf --dynamic --dyn-syms --wide ${ubsan} OUTPUT_VARIABLE dynamic)
  if(dynamic MATCHES " UND __atomic_" AND NOT dynamic MATCHES "\\[libatomic\\.so")
    if(NOT CMAKE_EXE_LINKER_FLAGS_INIT MATCHES "-latomic")
      string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -latomic")
    endif()
    set(note "UndefinedBehaviorSanitizer: its runtime for ${triplet} needs libatomic, which every program links")
  endif()
elseif("${PALINDROME_CXX_FLAGS} ${CMAKE_CXX_FLAGS_INIT} ${CMAKE_CXX_FLAGS} $ENV{CXXFLAGS}" MATCHES
       "-fsanitize=[^ ]*undefined")
  message(FATAL_ERROR "-fsanitize=undefined: Debian has no UndefinedBehaviorSanitizer for ${triplet} (no libubsan)")
else()
  set(note "UndefinedBehaviorSanitizer: Debian has none for ${triplet} (no libubsan), built without it")
endif()
# Said once a configure, and not in each check's trial build.
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
get_property(told GLOBAL PROPERTY palindrome_cross_told)
if(note AND NOT in_try_compile AND NOT told)
  set_property(GLOBAL PROPERTY palindrome_cross_told TRUE)
  message(STATUS "${note}")
endif()

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
    set(qemu qemu-i386)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^powerpc(64(le)?)?$")
    string(REPLACE "powerpc" "ppc" qemu qemu-${CMAKE_SYSTEM_PROCESSOR})
  else()
    set(qemu qemu-${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu} -L /usr/${triplet} -E LD_LIBRARY_PATH=/usr/${triplet}/lib)
endif()

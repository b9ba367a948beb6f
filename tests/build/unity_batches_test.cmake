# Which sources may share a unity batch: files are written to a scratch
# folder, batched with the build's own rule, and each case says whether its
# two files land in one batch.  cmake -DROOT=<repo> -DSCRATCH=<dir> -P this
cmake_minimum_required(VERSION 3.25)
include(${ROOT}/cmake/layers.cmake)

# name | first file | second file | together? ("@" stands for ";", which
# would split a CMake list)
set(cases
  "same using|using support::CardHost@|using support::CardHost@|1"
  "using against own type|using support::CardHost@|struct CardHost {}@|0"
  "usings of two names|using support::near@|using anim::near@|0"
  "same alias|using Window = support::ShellWindow@|using Window = support::ShellWindow@|1"
  "alias of another type|using Window = support::ShellWindow@|using Window = support::Other@|0"
  "same metatype|Q_DECLARE_METATYPE(Json)|Q_DECLARE_METATYPE(Json)|0"
  "other metatypes|Q_DECLARE_METATYPE(Json)|Q_DECLARE_METATYPE(Lines)|1"
  "two helpers|bool near(double a, double b) { return a == b@ }|bool near(double a, double b) { return a == b@ }|0"
  "unrelated|int first = 1@|int second = 2@|1"
  "same macro|#define CHECK(x) x|#define CHECK(x) x|0")

string(ASCII 59 semicolon)
set(failed 0)
set(n 0)
foreach(c IN LISTS cases)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|([^|]*)\\|([01])$" m "${c}")
  set(name "${CMAKE_MATCH_1}")
  string(REPLACE "@" "${semicolon}" a "${CMAKE_MATCH_2}")
  string(REPLACE "@" "${semicolon}" b "${CMAKE_MATCH_3}")
  set(together "${CMAKE_MATCH_4}")
  math(EXPR n "${n} + 1")
  file(WRITE ${SCRATCH}/c${n}_a.cpp "${a}\n")
  file(WRITE ${SCRATCH}/c${n}_b.cpp "${b}\n")
  zelmora_file_scope_names(${SCRATCH}/c${n}_a.cpp na UNITY)
  zelmora_file_scope_names(${SCRATCH}/c${n}_b.cpp nb UNITY)
  zelmora_first_fit(case${n} "${na}" 16 ka)
  zelmora_first_fit(case${n} "${nb}" 16 kb)
  if(ka EQUAL kb)
    set(got 1)
  else()
    set(got 0)
  endif()
  if(NOT got EQUAL together)
    message(SEND_ERROR "${name}: together=${got}, expected ${together} (names: '${na}' and '${nb}')")
    set(failed 1)
  endif()
endforeach()

# A full batch takes no more members.
foreach(i RANGE 1 3)
  zelmora_first_fit(room "file${i}" 2 k)
  set(k${i} ${k})
endforeach()
if(NOT (k1 EQUAL 0 AND k2 EQUAL 0 AND k3 EQUAL 1))
  message(SEND_ERROR "room: batches ${k1} ${k2} ${k3}, expected 0 0 1")
  set(failed 1)
endif()

if(failed)
  message(FATAL_ERROR "unity batches: some cases failed")
endif()
message(STATUS "unity batches: ${n} cases and the room check passed")

# Turns the tablet's page (src/web/page.html) into a C++ source file with
# its bytes and the Content-Security-Policy it is served with, at build
# time: cmake -DPAGE=... -DOUTPUT=... -P embed_page.cmake
#
# The policy lets the page run only its own script and style, named by
# their SHA-256 digests, so nothing injected into it or loaded from
# elsewhere could run; it may connect back only to where it came from.

# Base64 of the bytes that the hexadecimal text `hex` spells.
function(hex_to_base64 hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" hexLength)
  math(EXPR byteCount "${hexLength} / 2")
  set(result "")
  set(i 0)
  while(i LESS byteCount)
    set(group 0)
    set(have 0)
    foreach(k 0 1 2)
      math(EXPR index "${i} + ${k}")
      math(EXPR group "${group} * 256")
      if(index LESS byteCount)
        math(EXPR at "${index} * 2")
        string(SUBSTRING "${hex}" ${at} 2 pair)
        math(EXPR value "0x${pair}")
        math(EXPR group "${group} + ${value}")
        math(EXPR have "${have} + 1")
      endif()
    endforeach()
    foreach(k 0 1 2 3)
      math(EXPR shift "18 - 6 * ${k}")
      math(EXPR sextet "(${group} >> ${shift}) & 63")
      if(k LESS_EQUAL have)
        string(SUBSTRING "${alphabet}" ${sextet} 1 letter)
        string(APPEND result "${letter}")
      else()
        string(APPEND result "=")
      endif()
    endforeach()
    math(EXPR i "${i} + 3")
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The CSP digest of the text between `open` and `close` in `text`.
function(element_digest text open close out)
  string(FIND "${text}" "${open}" begin)
  string(FIND "${text}" "${close}" end)
  if(begin LESS 0 OR end LESS begin)
    message(FATAL_ERROR "${PAGE}: no ${open} ... ${close}")
  endif()
  string(LENGTH "${open}" openLength)
  math(EXPR begin "${begin} + ${openLength}")
  math(EXPR length "${end} - ${begin}")
  string(SUBSTRING "${text}" ${begin} ${length} body)
  string(SHA256 hex "${body}")
  hex_to_base64("${hex}" digest)
  set(${out} "'sha256-${digest}'" PARENT_SCOPE)
endfunction()

file(READ "${PAGE}" text)
element_digest("${text}" "<script>" "</script>" scriptDigest)
element_digest("${text}" "<style>" "</style>" styleDigest)
set(policy "default-src 'none'; script-src ${scriptDigest}; style-src ${styleDigest}; connect-src 'self'; ")
string(APPEND policy "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'")

file(READ "${PAGE}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")

file(WRITE "${OUTPUT}"
"// Made from src/web/page.html at build time by cmake/embed_page.cmake.
#include \"web/page.h\"

const unsigned char kPage[] = {
${bytes}
};
const std::size_t kPageSize = ${size};
const char kPagePolicy[] = \"${policy}\";
")

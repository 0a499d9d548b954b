# The date of the release: that of the newest entry of debian/changelog,
# " -- Korvex developers <korvex@mervik.nl>  Thu, 24 Dec 2026 12:00:00 +0000".
# Sets KORVEX_RELEASE_DATE (2026-12-24), which the manual pages and the
# metadata show, and KORVEX_SOURCE_DATE_EPOCH, the seconds since 1970 of
# that moment, or SOURCE_DATE_EPOCH when the environment has it (as
# dpkg-buildpackage sets it from the same entry): the time stamp of what
# the build makes, such as the Qt resources.
set(changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} signatures REGEX "^ -- ")
list(GET signatures 0 newest)
if(NOT newest MATCHES ", ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
  message(FATAL_ERROR "No date in the newest entry of ${changelog}: ${newest}")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1")
math(EXPR offset "(${CMAKE_MATCH_8} * 60 + ${CMAKE_MATCH_9}) * 60")
if(CMAKE_MATCH_7 STREQUAL "-")
  math(EXPR offset "0 - ${offset}")
endif()
math(EXPR seconds "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")

# Days from 1970-01-01 to the date (the proleptic Gregorian calendar,
# counted from March so that the leap day comes last).
if(month LESS_EQUAL 2)
  math(EXPR y "${year} - 1")
  math(EXPR m "${month} + 9")
else()
  set(y ${year})
  math(EXPR m "${month} - 3")
endif()
math(EXPR era "${y} / 400")
math(EXPR yoe "${y} - ${era} * 400")
math(EXPR doy "(153 * ${m} + 2) / 5 + ${day} - 1")
math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
math(EXPR days "${era} * 146097 + ${doe} - 719468")

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KORVEX_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  math(EXPR KORVEX_SOURCE_DATE_EPOCH "${days} * 86400 + ${seconds} - ${offset}")
endif()
string(LENGTH "${month}" digits)
if(digits EQUAL 1)
  set(month 0${month})
endif()
string(LENGTH "${day}" digits)
if(digits EQUAL 1)
  set(day 0${day})
endif()
set(KORVEX_RELEASE_DATE ${year}-${month}-${day})

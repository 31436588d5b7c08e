# sim_qt_unicode_libraries(<variable>): linker words naming, by their exact
# file names and in Qt Core's own order, the Unicode libraries that Qt Core
# loads, or nothing when it loads none. Named early in the program's link,
# they come before Qt Core and the simulator's shared library in the search
# list, so that their many references among themselves are found sooner at
# every start. They define no name of any library they move ahead of.
function(sim_qt_unicode_libraries variable)
  set(_words "")
  get_target_property(_qt_core Qt5::Core LOCATION)
  if(_qt_core AND CMAKE_OBJDUMP)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${_qt_core} OUTPUT_VARIABLE _headers ERROR_QUIET)
    string(REGEX MATCHALL "NEEDED +libicu(i18n|uc)\\.so[.0-9]*" _needed "${_headers}")
    foreach(_entry IN LISTS _needed)
      string(REGEX REPLACE "NEEDED +" "" _file "${_entry}")
      list(APPEND _words "-l:${_file}")
    endforeach()
  endif()
  set(${variable} "${_words}" PARENT_SCOPE)
endfunction()

# Writes build/library_stack.txt for scripts/check_layers.py: per library of
# SIM_LIBRARY_STACK, in order, its folder, target, built file and direct link
# libraries, and whether it sets LINK_INTERFACE_MULTIPLICITY.
set(_report "")
foreach(entry IN LISTS SIM_LIBRARY_STACK)
  string(REPLACE ":" ";" _parts "${entry}")
  list(GET _parts 0 _folder)
  list(GET _parts 1 _target)
  string(APPEND _report "library\t${_folder}\t${_target}\t$<TARGET_FILE:${_target}>\t"
         "$<JOIN:$<TARGET_PROPERTY:${_target},LINK_LIBRARIES>,|>\t"
         "$<TARGET_PROPERTY:${_target},LINK_INTERFACE_MULTIPLICITY>\n")
endforeach()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/library_stack.txt CONTENT "${_report}")

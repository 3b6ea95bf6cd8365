# write_if_changed(FILE TEXT): writes TEXT to FILE only when FILE does not hold it
# already, so that what is built from FILE is not built again for nothing.
function(write_if_changed file text)
  file(WRITE "${file}.new" "${text}")
  file(COPY_FILE "${file}.new" "${file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${file}.new")
endfunction()

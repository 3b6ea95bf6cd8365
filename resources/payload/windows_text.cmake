# cmake -DIN=FILE -DOUT=FILE -DPROJECT_VERSION=X.Y.Z -P windows_text.cmake
# Writes a payload text with Windows line ends; @PROJECT_VERSION@ becomes the version.
configure_file(${IN} ${OUT} @ONLY NEWLINE_STYLE CRLF)

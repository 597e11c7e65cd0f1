# Writes OUTPUT, a C++ source holding the bytes of each file in INPUTS (separated by "|"),
# for the pages the server ships inside its library:
#   cmake -DOUTPUT=PagesData.cpp "-DINPUTS=a.html|b.html" -P EmbedPages.cmake
set(arrays "")
set(entries "")
set(index 0)
string(REPLACE "|" ";" INPUTS "${INPUTS}")
foreach(input IN LISTS INPUTS)
  get_filename_component(name ${input} NAME)
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kPage${index}[] = {${bytes}0};\n")
  string(APPEND entries "    {\"${name}\", reinterpret_cast<const char*>(kPage${index}), ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Made by server/EmbedPages.cmake from server/pages; not edited by hand.\n"
  "#include \"Pages.h\"\n\nnamespace velloria::pages {\n\nnamespace {\n${arrays}}  // namespace\n\n"
  "const EmbeddedFile kFiles[] = {\n${entries}};\nconst size_t kFileCount = ${index};\n\n}  // namespace velloria::pages\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

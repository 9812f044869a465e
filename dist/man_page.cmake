# cmake -DIN=docs/kaldreon.6 -DOUT=FILE -DVERSION=V -DDATE=YYYY-MM-DD -P man_page.cmake: the manual
# page with the release's date and version in its title line.
file(READ "${IN}" page)
string(REGEX REPLACE "(^|\n)\\.TH KALDREON 6 \"[^\"]*\" \"[^\"]*\"" "\\1.TH KALDREON 6 \"${DATE}\" \"kaldreon ${VERSION}\""
  titled "${page}")
if(titled STREQUAL page AND NOT page MATCHES "\\.TH KALDREON 6 \"${DATE}\" \"kaldreon ${VERSION}\"")
  message(FATAL_ERROR "${IN}: no title line .TH KALDREON 6 \"DATE\" \"kaldreon VERSION\"")
endif()
file(WRITE "${OUT}" "${titled}")

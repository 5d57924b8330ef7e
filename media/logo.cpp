#include "media/logo.h"

#include "core/pending.h"

int Logo_Show(int) {
  KORVEX_PENDING("power logo");
  return -1;
}
bool Logo_FILE_filter(std::string_view) {
  KORVEX_PENDING("logo filter");
  return false;
}
std::string Logo_ChooseFile(std::vector<std::string>, int) {
  KORVEX_PENDING("logo choice");
  return {};
}

// TEMPORARY: placeholders so the program links while this subsystem is written. Delete this file when its handlers exist.
#include "i18n/core/languageTool.h"
LanguageTool::Table LanguageTool::cnList;
LanguageTool::Table LanguageTool::enList;
void LanguageTool::loadTables() {}

/*
 * Decodes the table in place, lending decodeTable textBuffer as scratch, so what that buffer held
 * may be overwritten.
 */
#include "core/disk_survey.h"
#include "texts/text_codec.h"

void DiskSurvey::decodeTextTable(TextTable* table) {
  volsum::texts::decodeTable(table, textBuffer, programNameField);
}

#pragma once
// The folder history shown in a folder box (the save location dialog, the
// copy window) and written back from it.
#include "util/FolderHistory.h"

class QComboBox;

namespace dh {

// A missing file leaves the box's list untouched.
void LoadFolderHistory(QComboBox *combo, const QString &path = FolderHistoryPath());
bool SaveFolderHistory(const QComboBox *combo, const QString &path = FolderHistoryPath());

} // namespace dh

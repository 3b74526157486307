#include "tools/FolderHistoryBox.h"

#include <QComboBox>

namespace dh {

void LoadFolderHistory(QComboBox *combo, const QString &path) {
    if (!combo)
        return;
    const std::optional<QStringList> folders = ReadFolderHistory(path);
    if (!folders)
        return;
    combo->clear();
    combo->addItems(*folders);
}

bool SaveFolderHistory(const QComboBox *combo, const QString &path) {
    if (!combo)
        return false;
    QStringList folders;
    for (int i = 0; i < combo->count(); ++i)
        folders.append(combo->itemText(i));
    return WriteFolderHistory(folders, path);
}

} // namespace dh

// Paths between the desktop (dropped URLs) and the batch, which takes paths
// as native 8-bit bytes.
#pragma once

#include <string>
#include <vector>

#include <QList>
#include <QUrl>

namespace tolvane::ui {

// The local files among `urls`, in their order, as native 8-bit paths with
// the platform's separators. Other URLs are left out.
std::vector<std::string> LocalPaths(const QList<QUrl>& urls);

// The file URL of the native 8-bit path `path`. Every character of the path,
// "$", "(", ";" and blanks included, stays part of the file name.
QUrl LocalFileUrl(const std::string& path);

}  // namespace tolvane::ui

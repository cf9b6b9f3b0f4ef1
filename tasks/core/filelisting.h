#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The action files named in the console's answer to a directory listing: the text
// between the first "[" and the first "]", without single quotes and spaces, split at
// ",", each piece that contains ".rob". Nothing when either bracket is missing.
std::optional<QStringList> actionFilesInListing(const QString &reply);

#pragma once
// Opening a feedback attachment: the one part of the feedback form that differs by platform.

#include <QString>

#include "web/feedback_parts.h"

class QFile;
class QObject;

// The file at path opened for reading, owned by owner, held against writers that lock it
// until it is closed; nullptr with the reason in error when it can't be attached (missing or
// empty: Missing; locked or held by another program: InUse; not a regular file: Other).
QFile* OpenAttachment(const QString& path, QObject* owner, AttachError* error);

/*
 * Builds the parts of the multipart feedback form: UTF-8 text fields, files opened through
 * OpenAttachment and streamed from their device, and the user's text for a file that could not be
 * attached.
 */
#include "web/feedback_parts.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QMimeDatabase>

#include "web/feedback_attachment.h"
#include "web/feedback_fields.h"

namespace {

// A quoted header parameter: quotes and line breaks would end the header, so they are
// percent-encoded as browsers do.
QByteArray Quoted(const QString& text) {
  // Example: a name of ab"c becomes "ab%22c", with the surrounding quotes added last.
  QByteArray bytes = text.toUtf8();
  bytes.replace("\"", "%22").replace("\r", "%0D").replace("\n", "%0A");
  return "\"" + bytes + "\"";
}

}  // namespace

void AddTextPart(QHttpMultiPart* multi, const QString& name, const QString& value) {
  QHttpPart part;
  part.setRawHeader("Content-Disposition", "form-data; name=" + Quoted(name));
  part.setBody(value.toUtf8());
  multi->append(part);
}

bool AddFilePart(QHttpMultiPart* multi, const QString& path, AttachError* error) {
  QFile* file = OpenAttachment(path, multi, error);  // owned by multi, read while it uploads
  if (file == nullptr) return false;
  // Chosen by extension only, so the file's bytes are not read here; an unknown extension gives
  // the database's default type.
  const QString contentType =
      QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
  QHttpPart part;
  part.setRawHeader("Content-Disposition",
                    "form-data; name=" + Quoted(FileNameOnly(path)) + "; filename=" + Quoted(path));
  part.setRawHeader("Content-Type", contentType.toUtf8());
  part.setBodyDevice(file);
  multi->append(part);
  // A success clears any error left in the same AttachError by an earlier call.
  if (error) *error = AttachError{};
  return true;
}

QString AttachErrorText(const QString& path, const AttachError& error) {
  QString text = "Error sending the file \"" + FileNameOnly(path) + "\". ";
  switch (error.kind) {
    case AttachFailure::Missing:
      text += "\nThe file is empty or can't be found on the system.";
      text += "\n\nPlease check your file name and try again.";
      break;
    case AttachFailure::InUse:
      text += "\nThe file is open and in use with another application.";
      text += "\n\nPlease close the file and try again.";
      break;
    // Only the Other kind carries the system's message, since Missing and InUse have their own
    // advice.
    default:
      text += "\n\nPlease try again.";
      if (!error.message.isEmpty()) text += "\n\nError: " + error.message;
      break;
  }
  return text;
}

/*
 * Turns the outcome of a check into the words the user sees. VersionCheckDialog picks the caption,
 * text and kind, and whether a yes/no answer is asked. VersionCheckTerminalText reuses those texts
 * except where a terminal cannot answer a question. The error texts embed the outcome code itself,
 * and a silent check suppresses everything except the offer of a newer build.
 */
#include "web/version_texts.h"

// A plain unsigned comparison: found 362 against thisVersion 361 gives kVersionNewer, 361 against
// 361 gives kVersionLatest, and 360 gives kVersionOlder.
int32_t CompareVersions(uint32_t found, uint32_t thisVersion) {
  if (found > thisVersion) return kVersionNewer;
  if (found == thisVersion) return kVersionLatest;
  return kVersionOlder;
}

namespace {

std::string ConnectErrorText(const std::string& errorText) {
  std::string text =
      "Error connecting to Quillon's version check service.\n"
      "This feature requires your computer to be connected \n"
      "to the internet.\n"
      "\n\nPlease make a connection to the internet and try again.";
  // The request's own message is added after a blank line only when there is one.
  if (!errorText.empty()) text += "\n\nError: " + errorText;
  return text;
}

// The code passed in is the outcome, so the text ends with [error -1002].
std::string ParseErrorText(int32_t code) {
  return "Error parsing the version information returned by \n"
         "Quillon's version check service.\n"
         "[error " +
         std::to_string(code) + "]" + "\n\nPlease try again or contact Quillon for help.";
}

// The text names the limit in bytes, 1048576, and the outcome code, -1003.
std::string ReplyTooLargeText(int32_t code) {
  return "The reply of Quillon's version check service is too large\n"
         "to be version information (more than " +
         std::to_string(kMaxVersionReplySize) + " bytes).\n[error " + std::to_string(code) +
         "]" + "\n\nPlease try again or contact Quillon for help.";
}

std::string NewerVersionQuestion(const VersionReply& reply, const std::string& productText) {
  // Only the web page variant names reply.webAddress in its text; the download variant does not.
  if (reply.download) {
    return "There is newer version of " + productText + " available for download." +
           "\n\nWould you like to download this new version with your web browser now?";
  }
  return "There is information about a newer version of " + productText + "\navailable at " +
         reply.webAddress + "\n\nWould you like to visit this page with your web browser now?";
}

std::string LatestVersionText(const std::string& productText) {
  return "You are using the latest version of " + productText + ".";
}

std::string OlderVersionText(const std::string& productText) {
  return "You are running a newer version of " + productText +
         "\nthan is available from Quillon's web site.";
}

}  // namespace

std::optional<DialogText> VersionCheckDialog(const VersionCheckResult& result,
                                             const std::string& productText, bool silent) {
  switch (result.outcome) {
    case kVersionConnectError:
      // On a silent check, every error and the latest and older outcomes return nothing; only
      // kVersionNewer is shown regardless, as the one dialog that asks yes or no.
      if (silent) return std::nullopt;
      return DialogText{"Version Check Error", ConnectErrorText(result.errorText), kDialogError,
                        false};
    case kVersionParseError:
      if (silent) return std::nullopt;
      return DialogText{"Version Check Error", ParseErrorText(result.outcome), kDialogError, false};
    case kVersionReplyTooLarge:
      if (silent) return std::nullopt;
      return DialogText{"Version Check Error", ReplyTooLargeText(result.outcome), kDialogError,
                        false};
    case kVersionNewer:
      return DialogText{"New Version Available", NewerVersionQuestion(result.reply, productText),
                        kDialogInformation, true};
    case kVersionLatest:
      if (silent) return std::nullopt;
      return DialogText{"Version Finder", LatestVersionText(productText), kDialogInformation,
                        false};
    case kVersionOlder:
      if (silent) return std::nullopt;
      return DialogText{"Version Finder", OlderVersionText(productText), kDialogInformation, false};
    // Covers kVersionNoCheck and any unknown code.
    default:
      return std::nullopt;
  }
}

DialogText BrowserLaunchErrorDialog(const std::string& productText, const std::string& address) {
  return DialogText{"Web Browser Launch Error",
                    productText + " had trouble launching your web browser.\n" +
                        "Please try manually going to:\n" + address,
                    kDialogWarning, false};
}

std::string VersionCheckTerminalText(const VersionCheckResult& result,
                                     const std::string& productText) {
  switch (result.outcome) {
    case kVersionNoCheck:
      return "No version-finder file is known for " + productText + ": nothing was checked.";
    // This case is written out here because the dialog's wording asks a question; the terminal
    // text prints the address instead, on its own line for a download.
    case kVersionNewer:
      if (result.reply.download) {
        return "There is newer version of " + productText + " available for download.\n" +
               result.reply.webAddress;
      }
      return "There is information about a newer version of " + productText + "\navailable at " +
             result.reply.webAddress;
    // Errors, latest and older reuse the dialog text with silent set to false; an outcome with no
    // dialog gives an empty string.
    default: {
      std::optional<DialogText> dialog = VersionCheckDialog(result, productText, false);
      return dialog ? dialog->text : std::string();
    }
  }
}

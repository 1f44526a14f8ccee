#pragma once
// The feedback script's reply: accepted when it says so anywhere in its text. Plain bytes, no
// Qt, so that it can be tried on any reply.

#include <string_view>

inline constexpr std::string_view kFeedbackAcceptedMark = "Script Completed";

// True when the reply holds the script's completion mark.
bool FeedbackReplyAccepted(std::string_view reply);

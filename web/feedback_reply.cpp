/*
 * Accepts a feedback reply that contains the completion mark anywhere.
 */
#include "web/feedback_reply.h"

bool FeedbackReplyAccepted(std::string_view reply) {
  return reply.find(kFeedbackAcceptedMark) != std::string_view::npos;
}

// The session: what outlasts the program's reset.
#include "platform/session.h"

Session user_session;

void reset_session() {
    user_session = Session{};
}

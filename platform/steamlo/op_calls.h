#pragma once
// An interface method's call of one op (fields.h): the op's request written from its record, sent
// as the calling user, and its reply read into the reply's record.
#include "steamlo/client.h"
#include "steamlo/fields.h"

namespace steamlo {

// Sends the op as the user; true when it was answered OK. The reply's fields are left to read.
template <typename Op> bool call_op(UserContext &user, const Op &op, Reply &reply) {
    Request r(Op::op);
    write_fields(r, op);
    return user.call(r, reply);
}

template <typename Op> void send_op(UserContext &user, const Op &op) {
    Reply reply;
    call_op(user, op, reply);
}

// The reply's record; false when the call failed or the reply does not read. Its texts and byte
// strings point into `reply`.
template <typename Op, typename Answer>
bool ask_op(UserContext &user, const Op &op, Reply &reply, Answer &answer) {
    return call_op(user, op, reply) && read_fields(reply.fields, answer);
}

// The same for replies without texts or byte strings.
template <typename Op, typename Answer> bool ask_op(UserContext &user, const Op &op, Answer &answer) {
    Reply reply;
    return ask_op(user, op, reply, answer);
}

// The reply's one value; 0 when the call failed or the reply does not read.
template <typename T, typename Op> T reply_value(UserContext &user, const Op &op) {
    ValueReply<T> answer;
    return ask_op(user, op, answer) ? answer.value : T(0);
}

} // namespace steamlo

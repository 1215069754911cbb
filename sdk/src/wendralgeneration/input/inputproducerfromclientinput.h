#pragma once

namespace Ostra {

class ClientInputConsumer;

// Replays a saved ClientInput file, and the part files it lists, into a consumer.
class InputProducerFromClientInput {
public:
    // False, with the error logged, when the file cannot be loaded; the consumer's results do not
    // stop the replay.
    static bool Produce(const char *fileName, ClientInputConsumer &consumer);
};

} // namespace Ostra

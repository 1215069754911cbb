-- How the two engines of the session sample find each other. tools/run.sh and the tests write
-- their own copy of this file.
return {
    -- The host's lobby listens here; the client looks for it with a lobby browser on this port,
    -- or joins it at `join_address` when that is set (where broadcasts cannot reach the host).
    lobby_port = 47600,
    join_address = nil,
    -- "lan", or "steam": the engines meet in a public Steam lobby of the stand-in's daemon
    -- (STEAMLO=unix:PATH; tools/run.sh session steam) and measure their ping.
    transport = "lan",
    -- Each engine gives up once both this many seconds and this many frames have passed: a busy
    -- machine makes frames slow, and every frame moves the exchange on.
    timeout = 20,
    timeout_frames = 600,
}

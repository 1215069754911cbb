-- A game that quits while a key derivation of the largest iteration count is still running on the
-- online worker: the game ends in order (its shutdown runs) and the process ends at once.
local C = trw.Crypto
local frames = 0

function init()
    local id = C.derive_key_pbkdf2_async(2147483647, "salt", "password")
    print("Open derivation run: submitted " .. tostring(id))
end

function update(dt)
    frames = frames + 1
    if frames == 3 then trw.Application.quit() end
end

function render()
end

function shutdown()
    print("Open derivation run: shutdown ran")
end

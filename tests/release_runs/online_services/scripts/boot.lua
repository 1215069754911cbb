-- The online services as the sample starts them without a Steam client: the worker and the
-- crypto service run under the optimised engine's new/delete trap.
local C = trw.Crypto
local derivation
local frames = 0

function init()
    local digest = C.hash_sha256("abc")
    print("Online run: sha256('abc') = " .. (digest and C.string_to_hex(digest) or "nothing"))
    local salt = C.make_salt()
    print("Online run: salt of " .. (salt and #salt or 0) .. " bytes")
    derivation = C.derive_key_pbkdf2_async(1000, "salt", "password")
end

function update(dt)
    frames = frames + 1
    if derivation and C.is_done(derivation) then
        local key = C.result(derivation)
        print("Online run: derived " .. (key and #key or 0) .. " bytes")
        C.close(derivation)
        derivation = nil
        trw.Application.quit()
    elseif frames == 600 then
        print("Online run: the derivation stalled")
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
end

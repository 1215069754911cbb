-- Writes every table of the global `trw` as the running engine holds it, plug-ins loaded, to
-- "script_modules.txt": one line a table ("M", module), a table called as a constructor ("K",
-- module: its metatable has `__call`), a function ("F", module, name, kind), a constant, a number
-- or a string ("C", module, name, value), or a function of `trw` itself ("G", name, kind), tab
-- separated; a table's own name, `_name`, is left out. A deprecated function is a closure over its message and the function it
-- calls, a removed one over its message alone (see LuaEnvironment).
local function kind(f)
    if not debug or not debug.getupvalue then return "works" end
    local _, first = debug.getupvalue(f, 1)
    local _, second = debug.getupvalue(f, 2)
    local _, third = debug.getupvalue(f, 3)
    if type(first) == "string" and type(second) == "function" and third == nil then return "deprecated" end
    if type(first) == "string" and second == nil then return "removed" end
    return "works"
end

local function write_modules()
    local lines = {}
    for module, t in pairs(trw) do
        if type(module) == "string" and type(t) == "table" then
            lines[#lines + 1] = "M\t" .. module
            local meta = getmetatable(t)
            if type(meta) == "table" and meta.__call ~= nil then lines[#lines + 1] = "K\t" .. module end
            for name, value in pairs(t) do
                if type(name) == "string" and name ~= "_name" then
                    if type(value) == "function" then
                        lines[#lines + 1] = "F\t" .. module .. "\t" .. name .. "\t" .. kind(value)
                    elseif type(value) == "number" then
                        lines[#lines + 1] = "C\t" .. module .. "\t" .. name .. "\t" .. string.format("%.17g", value)
                    elseif type(value) == "string" then
                        lines[#lines + 1] = "C\t" .. module .. "\t" .. name .. "\t\"" .. value .. "\""
                    end
                end
            end
        elseif type(module) == "string" and type(t) == "function" then
            lines[#lines + 1] = "G\t" .. module .. "\t" .. kind(t)
        end
    end
    table.sort(lines)
    local file = assert(io.open("script_modules.txt", "w"))
    file:write(table.concat(lines, "\n"), "\n")
    file:close()
    print("Script modules: written")
end

function init() end

function update(dt)
    write_modules()
    trw.Application.quit()
end

function render() end

function shutdown() end

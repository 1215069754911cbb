-- A library that ends the process on a bad option, as command-line parsers do.
require("scripts/options")

function init()
    print("init after exit")
end

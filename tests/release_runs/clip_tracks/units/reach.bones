bones = ["root", "two", "three"]

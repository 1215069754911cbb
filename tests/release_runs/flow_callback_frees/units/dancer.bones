bones = ["root", "upper", "tip"]
lods = [3, 2]

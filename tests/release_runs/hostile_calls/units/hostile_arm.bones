// The swing arm's bones, under the name of the unit that uses them.
bones = ["root", "upper", "tip"]
lods = [3, 2]

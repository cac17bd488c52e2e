"""The console script ``zemno-run``: runs the C++ runner installed inside the package."""

import os
import sys


def main():
    """Replaces this process with the package's zemno-run program, given the same arguments."""
    binary = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bin", "zemno-run")
    if not os.path.exists(binary):
        sys.exit(f"zemno-run: {binary} is missing; reinstall the package")
    os.execv(binary, [binary] + sys.argv[1:])


if __name__ == "__main__":
    main()

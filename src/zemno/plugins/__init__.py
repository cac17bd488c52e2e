"""The plug-ins: windows, tools and game wrappers."""

"""Zindle's data pipeline: turns the text sources under data/ into the files the program loads."""
